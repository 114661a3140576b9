// Callback objects: reference-counted interfaces with one Invoke, and binders that implement
// them for an object and member function or for a free function. A binder holds no reference
// to its object: the object must outlive every use of the binder.
#pragma once
#include "core/object.h"
#include "core/ref_ptr.h"

template <class R, class... A>
struct IGCallbackProc : IUnknown {
  virtual R Invoke(A... args) = 0;
};

// The names say the argument count and whether there is a result.
template <class R, class A1, class A2>
using IGCallbackProc_r2 = IGCallbackProc<R, A1, A2>;
template <class R, class A1, class A2, class A3>
using IGCallbackProc_r3 = IGCallbackProc<R, A1, A2, A3>;
template <class R, class A1, class A2, class A3, class A4, class A5>
using IGCallbackProc_r5 = IGCallbackProc<R, A1, A2, A3, A4, A5>;
template <class A1>
using IGCallbackProc_v1 = IGCallbackProc<void, A1>;

// Binds an object and one of its member functions.
template <class C, class R, class... A>
class VeskClassCallBackProc_m final : public VeskUnknown<IGCallbackProc<R, A...>> {
 public:
  using Method = R (C::*)(A...);
  VeskClassCallBackProc_m(Method m, C* object) : method_(m), object_(object) {}
  R Invoke(A... args) override { return (object_->*method_)(args...); }

 private:
  Method method_;
  C* object_;
};

// Binds a free function.
template <class R, class... A>
class VeskClassCallBackProc_g final : public VeskUnknown<IGCallbackProc<R, A...>> {
 public:
  using Function = R (*)(A...);
  explicit VeskClassCallBackProc_g(Function f) : function_(f) {}
  R Invoke(A... args) override { return function_(args...); }

 private:
  Function function_;
};

template <class C, class R, class A1, class A2, class A3>
using VeskClassCallBackProc_mr3 = VeskClassCallBackProc_m<C, R, A1, A2, A3>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5>
using VeskClassCallBackProc_mr5 = VeskClassCallBackProc_m<C, R, A1, A2, A3, A4, A5>;
template <class C, class A1>
using VeskClassCallBackProc_mv1 = VeskClassCallBackProc_m<C, void, A1>;
template <class R, class A1, class A2, class A3>
using VeskClassCallBackProc_gr3 = VeskClassCallBackProc_g<R, A1, A2, A3>;

// Makes a binder and returns it in a handle holding its first reference.
template <class C, class R, class... A>
ref_ptr<IGCallbackProc<R, A...>> MakeCallbackProc(R (C::*method)(A...), C* object) {
  return ref_ptr<IGCallbackProc<R, A...>>(new VeskClassCallBackProc_m<C, R, A...>(method, object));
}
template <class R, class... A>
ref_ptr<IGCallbackProc<R, A...>> MakeCallbackProc(R (*function)(A...)) {
  return ref_ptr<IGCallbackProc<R, A...>>(new VeskClassCallBackProc_g<R, A...>(function));
}
