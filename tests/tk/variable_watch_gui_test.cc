// Watching a Tcl variable from C++: every write reaches the function as UTF-8, and the watch never
// touches an interpreter or a variable that went first.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tk/call.h"
#include "tk/error.h"
#include "tk/interp.h"
#include "tk/variable_watch.h"

namespace {

// Each test gets a fresh interpreter, and the values its watches receive collect in `seen` in the
// order of the writes. A test that deletes the interpreter itself must set `interp` to null, or
// TearDown deletes it a second time.
struct VariableWatchTest : ::testing::Test {
  Tcl_Interp* interp = nullptr;
  std::vector<std::string> seen;
  void SetUp() override { interp = tk::create_interp(); }
  void TearDown() override {
    if (interp != nullptr) tk::delete_interp(interp);
  }
  // The function captures the fixture, so a watch made here has to be destroyed before the fixture
  // is.
  std::unique_ptr<tk::VariableWatch> watch(const char* name) {
    return std::make_unique<tk::VariableWatch>(interp, name, [this](const std::string& value) { seen.push_back(value); });
  }
};

TEST_F(VariableWatchTest, EveryWriteArrivesAsUtf8FromScriptsAndWidgets) {
  auto watched = watch("::typed");
  // With one argument `set` only reads, so this adds nothing to `seen`; the list checked below
  // starts with the first real write.
  EXPECT_EQ(tk::call(interp, {"set", "::typed"}), "") << "made empty when it did not exist";
  tk::call(interp, {"set", "::typed", "caf\xC3\xA9 \xF0\x9F\x98\x80"});
  tk::call(interp, {"entry", ".e", "-textvariable", "::typed"});
  tk::call(interp, {".e", "insert", "end", "!"});
  // Index 0 is the first character, so the "c" goes and "af\xC3\xA9..." remains. Both widget edits
  // reach the watch through the entry's -textvariable.
  tk::call(interp, {".e", "delete", 0});
  EXPECT_EQ(seen, (std::vector<std::string>{"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80!",
                                            "af\xC3\xA9 \xF0\x9F\x98\x80!"}));
}

TEST_F(VariableWatchTest, AFailureOfTheFunctionIsTheWritesError) {
  // The exception has to cross Tcl: thrown inside the write, it comes out of `tk::call` as a
  // TclError that still carries its text.
  tk::VariableWatch failing(interp, "::v", [](const std::string&) { throw std::runtime_error("no room"); });
  try {
    tk::call(interp, {"set", "::v", "x"});
    FAIL() << "the write succeeded";
  } catch (const tk::TclError& error) {
    EXPECT_NE(std::string(error.what()).find("no room"), std::string::npos) << error.what();
  }
}

TEST_F(VariableWatchTest, NothingArrivesOnceTheWatchOrTheVariableIsGone) {
  auto watched = watch("::v");
  watched.reset();
  tk::call(interp, {"set", "::v", "after the watch"});
  EXPECT_TRUE(seen.empty());

  watched = watch("::w");
  // Unsetting a variable also drops its traces, so the `set` that follows creates a variable
  // nobody watches, though the name is the same.
  tk::call(interp, {"unset", "::w"});
  tk::call(interp, {"set", "::w", "a new variable"});
  EXPECT_TRUE(seen.empty());
  watched.reset();  // the variable it watched is gone: nothing to undo
}

TEST_F(VariableWatchTest, TheInterpreterMayGoFirst) {
  auto watched = watch("::v");
  tk::delete_interp(interp);
  interp = nullptr;
  watched.reset();  // must not touch the deleted interpreter
}

}  // namespace
