// SPDX-License-Identifier: BSD-2-Clause
// The event layer: handler order, the end of a chain, handler tables, and
// changes made while an event is being raised.

#include "Events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dravik {
namespace {

using Log = std::vector<std::string>;

// The handler keeps a reference to the log, so the log must still exist whenever the event is
// raised. Its result decides the chain: false lets the handlers set earlier run, true stops there.
EventGenerator::Handler Record(Log& log, std::string name, bool result = false) {
  return [&log, name = std::move(name), result](EventGenerator&, EventData&) {
    log.push_back(name);
    return result;
  };
}

// Its methods share one log with the handlers from Record, so a single comparison shows how table
// rows and single handlers interleave. Each returns false, so the table never ends a chain.
struct Listener {
  Log log;
  bool First(EventGenerator&, EventData&) {
    log.push_back("table first");
    return false;
  }
  bool Second(EventGenerator&, EventData&) {
    log.push_back("table second");
    return false;
  }
  bool OnClick(EventGenerator&, EventData&) {
    log.push_back("table click");
    return false;
  }
};

// Two rows for the same event, in this order, make the order within a table visible: the later
// row, Second, must run before First.
constexpr HandlerTableEntry<Listener> listenerTable[] = {
    {Event::close, &Listener::First},
    {Event::close, &Listener::Second},
    {Event::click, &Listener::OnClick},
};

TEST(EventGeneratorTest, RunsTheLatestHandlerFirstAndStopsAtTrue) {
  EventGenerator generator;
  Log log;
  generator.SetEventHandler(Event::close, Record(log, "earliest"));
  generator.SetEventHandler(Event::close, Record(log, "middle", true));
  generator.SetEventHandler(Event::close, Record(log, "latest"));
  // Set last of all, yet absent from the log: raising close must not reach a handler of another
  // event.
  generator.SetEventHandler(Event::click, Record(log, "other event"));

  EXPECT_TRUE(generator.Raise(Event::close));
  EXPECT_EQ(log, (Log{"latest", "middle"}));
}

TEST(EventGeneratorTest, AnswersFalseWhenNoHandlerEndsTheChain) {
  EventGenerator generator;
  Log log;
  // With no handler set, the answer is the same false as from a chain that runs to its end.
  EXPECT_FALSE(generator.Raise(Event::create));
  generator.SetEventHandler(Event::create, Record(log, "a"));
  generator.SetEventHandler(Event::create, Record(log, "b"));
  EXPECT_FALSE(generator.Raise(Event::create));
  EXPECT_EQ(log, (Log{"b", "a"}));
}

TEST(EventGeneratorTest, PassesSourceAndData) {
  struct Numbered : EventData {
    int number = 0;
  };
  EventGenerator generator;
  EventGenerator* seenSource = nullptr;
  generator.SetEventHandler(Event::start, [&](EventGenerator& source, EventData& data) {
    seenSource = &source;
    // The cast holds only because the raise below passes a Numbered. The handler writes into the
    // caller's own object, which is how an answer travels back.
    static_cast<Numbered&>(data).number = 7;
    return true;
  });
  Numbered data;
  generator.Raise(Event::start, data);
  EXPECT_EQ(seenSource, &generator);
  EXPECT_EQ(data.number, 7);
}

TEST(EventGeneratorTest, TableRowsRunInTheOrderOfSingleHandlersAndDetachWhole) {
  EventGenerator generator;
  Listener listener;
  generator.SetEventHandler(Event::close, Record(listener.log, "before table"));
  generator.AttachHandlerTable(listenerTable, listener);
  generator.SetEventHandler(Event::close, Record(listener.log, "after table"));

  generator.Raise(Event::close);
  generator.Raise(Event::click);
  EXPECT_EQ(listener.log,
            (Log{"after table", "table second", "table first", "before table", "table click"}));

  listener.log.clear();
  // Detaching takes out the rows of both events, close and click, and leaves the single handlers
  // set before and after the table.
  generator.DetachHandlerTable(listenerTable);
  generator.Raise(Event::close);
  generator.Raise(Event::click);
  EXPECT_EQ(listener.log, (Log{"after table", "before table"}));
}

TEST(EventGeneratorTest, AHandlerAddedDuringACallRunsFromTheNextEventOn) {
  EventGenerator generator;
  Log log;
  generator.SetEventHandler(Event::click, [&](EventGenerator& source, EventData&) {
    log.push_back("adder");
    source.SetEventHandler(Event::click, Record(log, "added"));
    return false;
  });
  generator.Raise(Event::click);
  EXPECT_EQ(log, (Log{"adder"}));
  log.clear();
  // This raise runs the "added" handler of the first one, then the adder, which adds another. That
  // newest one must wait again, so "added" appears once.
  generator.Raise(Event::click);
  EXPECT_EQ(log, (Log{"added", "adder"}));
}

TEST(EventGeneratorTest, ATableDetachedDuringACallIsNotCalledAgain) {
  // As the main window's destroy handler detaches the form table while the
  // close event that led to it is still being raised.
  EventGenerator generator;
  Listener listener;
  generator.AttachHandlerTable(listenerTable, listener);
  // Set after the table, so it runs while both close rows are still waiting. It returns false, so
  // only the detaching can keep them from running.
  generator.SetEventHandler(Event::close, [&](EventGenerator& source, EventData&) {
    listener.log.push_back("detacher");
    source.DetachHandlerTable(listenerTable);
    return false;
  });
  generator.Raise(Event::close);
  EXPECT_EQ(listener.log, (Log{"detacher"}));
}

TEST(EventGeneratorTest, AGeneratorDeletedByItsHandlerEndsTheChain) {
  auto generator = std::make_unique<EventGenerator>();
  Log log;
  generator->SetEventHandler(Event::close, Record(log, "never"));
  generator->SetEventHandler(Event::close, [&](EventGenerator&, EventData&) {
    log.push_back("deleter");
    // This deletes the generator while its Raise is still running. The log entry is made before
    // it, and afterwards the handler touches none of its captures.
    generator.reset();
    return false;
  });
  // The handler returned false, yet Raise answers true: a deleted generator counts as an ended
  // chain, so "never" is not reached.
  EXPECT_TRUE(generator->Raise(Event::close));
  EXPECT_EQ(generator, nullptr);
  EXPECT_EQ(log, (Log{"deleter"}));
}

}  // namespace
}  // namespace dravik
