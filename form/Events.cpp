// SPDX-License-Identifier: BSD-2-Clause
#include "Events.h"

#include <algorithm>
#include <utility>

namespace dravik {

EventGenerator::EventGenerator() : alive_(std::make_shared<bool>(true)) {}

EventGenerator::~EventGenerator() {
  *alive_ = false;
}

// The null table marks a handler that belongs to no table, so detaching a table leaves it in
// place.
void EventGenerator::SetEventHandler(Event event, Handler handler) {
  Add(event, nullptr, std::move(handler));
}

void EventGenerator::Add(Event event, const void* table, Handler handler) {
  // Ids only grow and are not reused, so a handler removed and added again during a Raise is not
  // mistaken for its old registration.
  registrations_.push_back(
      {nextId_++, event, table, std::make_shared<const Handler>(std::move(handler))});
}

void EventGenerator::Remove(const void* table) {
  std::erase_if(registrations_,
                [table](const Registration& registration) { return registration.table == table; });
}

bool EventGenerator::IsRegistered(std::uint64_t id) const {
  return std::any_of(registrations_.begin(), registrations_.end(),
                     [id](const Registration& registration) { return registration.id == id; });
}

bool EventGenerator::Raise(Event event, EventData& data) {
  // A snapshot taken first, so handlers added during the call wait for the
  // next event; each handler is kept alive while it runs.
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const Handler>>> chain;
  // Walked backwards because new registrations are appended: the latest handler comes first in the
  // chain.
  for (auto registration = registrations_.rbegin(); registration != registrations_.rend();
       ++registration) {
    if (registration->event == event)
      chain.emplace_back(registration->id, registration->handler);
  }
  // This copy keeps the flag readable after the generator's own members are gone.
  const std::shared_ptr<bool> alive = alive_;
  for (const auto& [id, handler] : chain) {
    // Must come before IsRegistered, which reads the generator's members. A deleted generator
    // counts as handled.
    if (!*alive)
      return true;
    // An earlier handler of this chain may have removed this one.
    if (!IsRegistered(id))
      continue;
    if ((*handler)(*this, data))
      return true;
  }
  return false;
}

bool EventGenerator::Raise(Event event) {
  EventData none;
  return Raise(event, none);
}

}  // namespace dravik
