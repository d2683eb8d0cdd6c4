// The platforms that keep each window's state themselves answer some
// questions from it alone.
#pragma once

namespace platform {

// A field of a window's state, or the field's empty value where there is no
// such window.
template <class State, class Field>
Field StoredField(const State* window, Field State::*field) {
  return window ? window->*field : Field{};
}

}  // namespace platform
