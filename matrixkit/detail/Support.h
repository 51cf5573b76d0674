#pragma once
// Small pieces shared by the bodies of the matrices, vectors and views.

#include <type_traits>
#include <utility>

namespace matrixkit::detail {

// Element type of a vector or matrix: what its element array holds.
template <class X>
using ElemOf = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const X &>().GetMatrixArray())>>;

// Element type of a view: that of the matrix it shows.
template <class W>
using ViewElem =
    ElemOf<std::remove_const_t<std::remove_pointer_t<decltype(std::declval<const W &>().GetMatrix())>>>;

// Options are narrow texts read without regard to case; a null option is empty.
inline bool OptionHas(const char *option, char upperLetter) {
  if (!option)
    return false;
  for (const char *p = option; *p; ++p)
    if (*p == upperLetter || *p == upperLetter - 'A' + 'a')
      return true;
  return false;
}

} // namespace matrixkit::detail
