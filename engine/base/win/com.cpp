/*
 * Implements the COM helpers. The UniqueVariant factories fill a freshly initialised VARIANT, and
 * ComScope pairs CoUninitialize with its own successful CoInitializeEx. The text functions convert
 * between BSTRs and ANSI code-page strings. dispatchCall first resolves a member name to a DISPID
 * and then invokes it, so each call makes two calls on the object.
 */
#include "engine/base/win/com.h"

#include <oleauto.h>

#include <vector>

#include "engine/base/win/wide_text.h"

namespace kox::win {

UniqueVariant UniqueVariant::text(std::string_view value) {
  UniqueVariant v;
  const std::wstring wide = toWide(value);
  v.v_.vt = VT_BSTR;
  // The length is passed explicitly, so NUL characters inside the converted text survive in the
  // BSTR.
  v.v_.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

UniqueVariant UniqueVariant::number(long value) {
  UniqueVariant v;
  v.v_.vt = VT_I4;
  v.v_.lVal = value;
  return v;
}

UniqueVariant UniqueVariant::boolean(bool value) {
  UniqueVariant v;
  v.v_.vt = VT_BOOL;
  v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

UniqueVariant UniqueVariant::dispatch(IDispatch* value) {
  UniqueVariant v;
  v.v_.vt = VT_DISPATCH;
  v.v_.pdispVal = value;
  return v;
}

// S_FALSE (already initialised on this thread) also counts as SUCCEEDED and needs its own
// CoUninitialize; a failure such as a different apartment mode is not balanced.
ComScope::ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
ComScope::~ComScope() {
  if (initialised_) CoUninitialize();
}

std::string fromWide(const wchar_t* text, size_t length) {
  if (text == nullptr || length == 0) return {};
  // The first call, with no buffer, asks for the byte count; the second fills a buffer of exactly
  // that size, so the result carries no terminator.
  const int size = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), result.data(), size, nullptr, nullptr);
  return result;
}

std::string bstrText(BSTR text) { return text ? fromWide(text, SysStringLen(text)) : std::string(); }

bool variantText(const VARIANT& value, std::string& text) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR))) return false;
  text = bstrText(converted.bstrVal);
  // converted owns the new BSTR, so it is cleared only after its text has been copied out.
  VariantClear(&converted);
  return true;
}

HRESULT dispatchCall(IDispatch* object, const wchar_t* member, WORD kind, std::initializer_list<const VARIANT*> arguments,
                     VARIANT* result) {
  if (object == nullptr) return E_POINTER;
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // IDispatch takes its arguments last to first.
  std::vector<VARIANTARG> reversed;
  // The VARIANTs are copied shallowly; the vector does not clear them, so the callers'
  // UniqueVariants stay the owners.
  for (auto it = arguments.end(); it != arguments.begin();) reversed.push_back(**--it);
  DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // A property put must name its value argument DISPID_PROPERTYPUT, or Invoke rejects the call.
  DISPID named = DISPID_PROPERTYPUT;
  if (kind == DISPATCH_PROPERTYPUT) {
    parameters.rgdispidNamedArgs = &named;
    parameters.cNamedArgs = 1;
  }
  // When the caller wants no result, any returned value lands here and is cleared on return.
  UniqueVariant ignored;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters, result ? result : ignored.put(), nullptr,
                        nullptr);
}

}  // namespace kox::win
