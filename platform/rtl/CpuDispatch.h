#pragma once
// The kernels that have a wide form: each is written once as a plain
// function marked VELM_KERNEL (always inlined) and called through
// plat::Dispatched, which runs it compiled for AVX2 or for every x86-64
// processor. The processor decides, unless the default forms are forced:
// the tests of fixed results do that to hold both forms to the same
// results, and VELM_DEFAULT_KERNELS=1 in the environment does it for a
// whole program.

#include <utility>

#define VELM_KERNEL [[gnu::always_inline]] inline

namespace plat {

// The processor has the instructions and the default forms are not forced.
bool UseAvx();
bool UseAvx2();
// Forces the default forms (true) or gives the choice back to the processor.
void ForceDefaultKernels(bool on);
bool DefaultKernelsForced();

namespace detail {
template <auto Kernel, class... A> __attribute__((target("avx2"))) decltype(auto) Avx2Form(A &&...a) {
  return Kernel(std::forward<A>(a)...);
}
template <auto Kernel, class... A> decltype(auto) DefaultForm(A &&...a) {
  return Kernel(std::forward<A>(a)...);
}
} // namespace detail

template <auto Kernel, class... A> decltype(auto) Dispatched(A &&...a) {
  if (UseAvx2())
    return detail::Avx2Form<Kernel>(std::forward<A>(a)...);
  return detail::DefaultForm<Kernel>(std::forward<A>(a)...);
}

// Forces the default forms for its lifetime.
class DefaultKernelsScope {
public:
  DefaultKernelsScope() : fBefore(DefaultKernelsForced()) { ForceDefaultKernels(true); }
  ~DefaultKernelsScope() { ForceDefaultKernels(fBefore); }
  DefaultKernelsScope(const DefaultKernelsScope &) = delete;
  DefaultKernelsScope &operator=(const DefaultKernelsScope &) = delete;

private:
  bool fBefore;
};

} // namespace plat
