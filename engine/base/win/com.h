// COM owners and late-bound calls (Windows builds only): an interface
// reference released on scope exit, a VARIANT cleared on scope exit, the
// apartment of a scope, and IDispatch calls by member name, which is how the
// web server's administration objects are driven.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kox::win {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}  // takes over one reference
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  // For out-parameters: releases the current reference first.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

// A VARIANT cleared with VariantClear.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  UniqueVariant(UniqueVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  UniqueVariant& operator=(UniqueVariant&& other) noexcept {
    if (this != &other) {
      VariantClear(&v_);
      v_ = other.v_;
      VariantInit(&other.v_);
    }
    return *this;
  }
  ~UniqueVariant() { VariantClear(&v_); }

  static UniqueVariant text(std::string_view value);
  static UniqueVariant number(long value);
  static UniqueVariant boolean(bool value);
  // Takes over a dispatch reference.
  static UniqueVariant dispatch(IDispatch* value);

  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* put() {
    VariantClear(&v_);
    return &v_;
  }

 private:
  VARIANT v_;
};

// CoInitializeEx (apartment-threaded) for a scope; uninitialised again only
// when this scope's call initialised it.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_;
};

// A BSTR as 8-bit text in the ANSI code page.
std::string fromWide(const wchar_t* text, size_t length);
std::string bstrText(BSTR text);

// A VARIANT's value as text (VariantChangeType to a string, then ANSI);
// empty arrays and values without a text form give "".
bool variantText(const VARIANT& value, std::string& text);

// Calls a member by name: DISPATCH_METHOD, DISPATCH_PROPERTYGET or
// DISPATCH_PROPERTYPUT. Arguments are given in their natural order. Returns
// the HRESULT; result may be null.
HRESULT dispatchCall(IDispatch* object, const wchar_t* member, WORD kind, std::initializer_list<const VARIANT*> arguments,
                     VARIANT* result);

}  // namespace kox::win
