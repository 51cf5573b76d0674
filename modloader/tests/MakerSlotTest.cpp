/*
 * Takes a maker slot through its states with a small Window class: empty, holding a maker that
 * builds windows, holding one that answers null, and empty again. The steps build on each other,
 * since each setMaker call hands back what the step before installed.
 */
#include "modloader/MakerSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Window : public MakerSlot<Window, Window *(int size, const std::string &title)> {
public:
  Window(int size, std::string title) : size(size), title(std::move(title)) {}
  int size;
  std::string title;
};

} // namespace

VELM_DEFINE_MAKER_SLOT(Window)

TEST(MakerSlot, MakesWindowsOnlyWhileAMakerIsInstalled) {
  EXPECT_FALSE(Window::hasMaker());
  EXPECT_EQ(Window::Create(1, "none"), nullptr);

  int made = 0;
  // The maker refers to the local counter, so it must be out of the slot before the test returns.
  Window::Maker previous = Window::setMaker([&made](int size, const std::string &title) {
    ++made;
    return new Window(size, title);
  });
  EXPECT_FALSE(previous);
  ASSERT_TRUE(Window::hasMaker());
  std::unique_ptr<Window> window(Window::Create(3, "three"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size, 3);
  EXPECT_EQ(window->title, "three");

  // Installing another hands back the one before; an empty one takes it out.
  previous = Window::setMaker([](int, const std::string &) { return nullptr; });
  ASSERT_TRUE(previous);
  EXPECT_EQ(Window::Create(4, "four"), nullptr);
  // A maker that was replaced can still be called: this second window raises the count from 1 to
  // 2.
  delete previous(5, "five");
  EXPECT_EQ(made, 2);
  Window::setMaker({});
  EXPECT_FALSE(Window::hasMaker());
  EXPECT_EQ(Window::Create(6, "six"), nullptr);
}
