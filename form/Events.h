// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace dravik {

// The events the program's objects raise. The list box raises
// selectionChanged and the four of a drag inside it (Toolkit.h).
enum class Event {
  start,
  run,
  end,
  create,
  close,
  destroy,
  droppedFiles,
  click,
  selectionChanged,
  beginDrag,
  dragging,
  dropped,
  dragCancelled,
};

// What an event carries; events with nothing to say pass a plain EventData.
struct EventData {
  virtual ~EventData() = default;
};

class EventGenerator;

// One row of a static handler table: an event and the member function of
// Object that handles it.
template <class Object>
struct HandlerTableEntry {
  Event event;
  bool (Object::*handler)(EventGenerator& source, EventData& data);
};

// Keeps the handlers of each event an object raises. For one event the
// handlers run from the most recently added to the earliest, and a handler
// that answers true ends the chain. Handlers may be added or removed while
// an event is being raised: one added then first runs for the next event,
// one removed is not called again, and the generator may even be deleted by
// a handler, which ends the chain.
class EventGenerator {
 public:
  using Handler = std::function<bool(EventGenerator& source, EventData& data)>;

  EventGenerator();
  virtual ~EventGenerator();
  EventGenerator(const EventGenerator&) = delete;
  EventGenerator& operator=(const EventGenerator&) = delete;

  // Adds one handler, which runs before every handler added earlier.
  void SetEventHandler(Event event, Handler handler);

  // Adds every row of table, in order, calling its handlers on object; the
  // rows stay together so that DetachHandlerTable removes them whole.
  template <class Object, class Owner>
  void AttachHandlerTable(std::span<const HandlerTableEntry<Object>> table, Owner& object) {
    for (const HandlerTableEntry<Object>& entry : table) {
      // The cast happens at call time, so a base may attach a table of its
      // derived class in its constructor.
      Add(entry.event, table.data(),
          [&object, handler = entry.handler](EventGenerator& source, EventData& data) {
            return (static_cast<Object&>(object).*handler)(source, data);
          });
    }
  }
  template <class Object, std::size_t size, class Owner>
  void AttachHandlerTable(const HandlerTableEntry<Object> (&table)[size], Owner& object) {
    AttachHandlerTable(std::span<const HandlerTableEntry<Object>>(table), object);
  }

  // Removes every handler that was attached with table.
  template <class Object>
  void DetachHandlerTable(std::span<const HandlerTableEntry<Object>> table) {
    Remove(table.data());
  }
  template <class Object, std::size_t size>
  void DetachHandlerTable(const HandlerTableEntry<Object> (&table)[size]) {
    Remove(&table[0]);
  }

  // Runs the chain for event; true when a handler answered true.
  bool Raise(Event event, EventData& data);
  bool Raise(Event event);

 private:
  struct Registration {
    std::uint64_t id = 0;
    Event event = Event::start;
    const void* table = nullptr;
    std::shared_ptr<const Handler> handler;
  };

  void Add(Event event, const void* table, Handler handler);
  void Remove(const void* table);
  bool IsRegistered(std::uint64_t id) const;

  std::vector<Registration> registrations_;
  std::uint64_t nextId_ = 1;
  // Shared with every running Raise, so it can tell that a handler deleted
  // this generator.
  std::shared_ptr<bool> alive_;
};

}  // namespace dravik
