// WMI over COM. Every query opens its own locator and namespace connection on
// the calling thread and releases them before returning. The property values
// keep the type WMI declares for them: WMI widens several CIM types inside its
// VARIANTs (uint16 and uint32 travel as VT_I4, sint8 as VT_I2), and the CIM
// type restores them; 64-bit integers arrive as text and stay text, which is
// what the converters read.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <mutex>

#include <fmt/format.h>

#include "platform/win32/win32_util.hpp"
#include "platform/default_impls.hpp"
#include "platform/wmi.hpp"

namespace zov::platform {

using win32util::hresult_text;
using win32util::narrow;
using win32util::widen;

namespace {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(std::string_view s) {
    const std::wstring w = widen(s);
    b_ = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  }
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }

 private:
  BSTR b_ = nullptr;
};

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  void clear() { VariantClear(&v_); }

 private:
  VARIANT v_;
};

// Joins the calling thread to the multi-threaded apartment for one query.
class ComScope {
 public:
  ComScope() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined_ = SUCCEEDED(hr);  // RPC_E_CHANGED_MODE: the thread already has an apartment
  }
  ~ComScope() {
    if (joined_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool joined_ = false;
};

// The process-wide COM security: once, at the first query. When the process
// (or another library in it) already chose its own, that one stays.
void init_security_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
  });
}

// WMI's own codes have no system message text; their names say what failed.
std::string wmi_error_text(HRESULT hr) {
  struct Named {
    unsigned long code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {0x80041001, "WBEM_E_FAILED"},           {0x80041002, "WBEM_E_NOT_FOUND"},
      {0x80041003, "WBEM_E_ACCESS_DENIED"},    {0x80041004, "WBEM_E_PROVIDER_FAILURE"},
      {0x80041008, "WBEM_E_INVALID_PARAMETER"}, {0x8004100C, "WBEM_E_NOT_SUPPORTED"},
      {0x8004100E, "WBEM_E_INVALID_NAMESPACE"}, {0x80041010, "WBEM_E_INVALID_CLASS"},
      {0x80041017, "WBEM_E_INVALID_QUERY"},     {0x80041018, "WBEM_E_INVALID_QUERY_TYPE"},
      {0x80041013, "WBEM_E_PROVIDER_LOAD_FAILURE"}, {0x8004106C, "WBEM_E_QUOTA_VIOLATION"},
      {0x80043001, "WBEM_E_TIMED_OUT"},
  };
  const auto code = static_cast<unsigned long>(hr);
  for (const auto& n : kNames)
    if (n.code == code) return fmt::format("{} (HRESULT 0x{:08X})", n.name, code);
  return hresult_text(hr);
}

std::string bstr_text(BSTR b) { return b ? narrow(b, SysStringLen(b)) : std::string(); }

// A scalar of VARIANT type `vt` at `p` (a VARIANT's payload or one array
// element), typed by the property's CIM type where WMI widened it.
WmiValue scalar_value(VARTYPE vt, const void* p, CIMTYPE cim) {
  switch (vt) {
    case VT_EMPTY: return WmiEmpty{};
    case VT_NULL: return WmiNull{};
    case VT_BSTR: return bstr_text(*static_cast<const BSTR*>(p));
    case VT_BOOL: return *static_cast<const VARIANT_BOOL*>(p) != VARIANT_FALSE;
    case VT_I1: return static_cast<std::int8_t>(*static_cast<const CHAR*>(p));
    case VT_UI1: return static_cast<std::uint8_t>(*static_cast<const BYTE*>(p));
    case VT_I2: {
      const SHORT x = *static_cast<const SHORT*>(p);
      if (cim == CIM_SINT8) return static_cast<std::int8_t>(x);
      return static_cast<std::int16_t>(x);
    }
    case VT_UI2: return static_cast<std::uint16_t>(*static_cast<const USHORT*>(p));
    case VT_I4:
    case VT_INT: {
      const LONG x = *static_cast<const LONG*>(p);
      if (cim == CIM_UINT32) return static_cast<std::uint32_t>(x);
      if (cim == CIM_UINT16) return static_cast<std::uint16_t>(x);
      return static_cast<std::int32_t>(x);
    }
    case VT_UI4:
    case VT_UINT: return static_cast<std::uint32_t>(*static_cast<const ULONG*>(p));
    case VT_I8: return static_cast<std::int64_t>(*static_cast<const LONGLONG*>(p));
    case VT_UI8: return static_cast<std::uint64_t>(*static_cast<const ULONGLONG*>(p));
    case VT_R4: return *static_cast<const FLOAT*>(p);
    case VT_R8: return *static_cast<const DOUBLE*>(p);
    default: return WmiObject{};  // embedded objects and other references
  }
}

WmiValue variant_value(VARIANT& v, CIMTYPE cim);

WmiValue array_value(VARIANT& v, CIMTYPE cim) {
  SAFEARRAY* sa = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
  const VARTYPE elem = v.vt & VT_TYPEMASK;
  auto items = std::make_shared<WmiArray>();
  if (sa == nullptr || SafeArrayGetDim(sa) != 1) return items;
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(sa, 1, &lo)) || FAILED(SafeArrayGetUBound(sa, 1, &hi))) return items;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(sa, &data))) return items;
  const UINT size = SafeArrayGetElemsize(sa);
  const CIMTYPE elem_cim = cim & ~CIM_FLAG_ARRAY;
  for (LONG i = 0; i <= hi - lo; ++i) {
    const auto* p = static_cast<const unsigned char*>(data) + static_cast<std::size_t>(i) * size;
    if (elem == VT_VARIANT)
      items->push_back(variant_value(*reinterpret_cast<VARIANT*>(const_cast<unsigned char*>(p)), elem_cim));
    else
      items->push_back(scalar_value(elem, p, elem_cim));
  }
  SafeArrayUnaccessData(sa);
  return items;
}

WmiValue variant_value(VARIANT& v, CIMTYPE cim) {
  if (v.vt & VT_ARRAY) return array_value(v, cim);
  if (v.vt & VT_BYREF) return WmiObject{};
  return scalar_value(v.vt, &v.bVal, cim);
}

WmiRow read_row(IWbemClassObject* obj) {
  WmiRow row;
  if (FAILED(obj->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY))) return row;
  for (;;) {
    Bstr name;
    Variant value;
    CIMTYPE cim = CIM_EMPTY;
    const HRESULT hr = obj->Next(0, name.out(), value.get(), &cim, nullptr);
    if (hr != WBEM_S_NO_ERROR) break;  // WBEM_S_NO_MORE_DATA or a failure
    row.emplace_back(bstr_text(name.get()), variant_value(*value.get(), cim));
  }
  obj->EndEnumeration();
  return row;
}

HRESULT set_blanket(IUnknown* proxy) {
  return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

class ComWmiClient final : public WmiClient {
 public:
  std::variant<std::vector<WmiRow>, WmiError> query(std::string_view ns, std::string_view wql) override {
    ComScope com;
    init_security_once();
    auto connect_error = [](HRESULT hr) { return WmiError{WmiError::Stage::Connect, wmi_error_text(hr)}; };
    auto query_error = [](HRESULT hr) { return WmiError{WmiError::Stage::Query, wmi_error_text(hr)}; };

    ComPtr<IWbemLocator> locator;
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(locator.out()));
    if (FAILED(hr)) return connect_error(hr);

    ComPtr<IWbemServices> services;
    Bstr path(ns);
    hr = locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr,
                                nullptr, services.out());
    if (FAILED(hr)) return connect_error(hr);
    hr = set_blanket(services.get());
    if (FAILED(hr)) return connect_error(hr);

    ComPtr<IEnumWbemClassObject> rows;
    Bstr language("WQL");
    Bstr text(wql);
    hr = services->ExecQuery(language.get(), text.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                             nullptr, rows.out());
    if (FAILED(hr)) return query_error(hr);
    set_blanket(rows.get());  // not every enumerator is a proxy; a refusal here is harmless

    std::vector<WmiRow> out;
    for (;;) {
      ComPtr<IWbemClassObject> obj;
      ULONG returned = 0;
      hr = rows->Next(static_cast<LONG>(WBEM_INFINITE), 1, obj.out(), &returned);
      if (FAILED(hr)) return query_error(hr);
      if (returned == 0 || obj.get() == nullptr) break;
      out.push_back(read_row(obj.get()));
    }
    return out;
  }
};

}  // namespace

WmiClient& default_wmi_client() {
  static ComWmiClient instance;
  return instance;
}

}  // namespace zov::platform
