#pragma once
// The utility control library's identities: fixed for the product, never changed.

namespace kvrutil {

inline constexpr const char* kLibraryId = "{D47DE4C0-5A13-43EF-A24D-E27B95A777C0}";
inline constexpr const char* kLibraryName = "KVRUTILLib";
inline constexpr const char* kLibraryHelpString = "KVRUtil ActiveX Control module";
inline constexpr const char* kLibraryVersion = "1.0";

inline constexpr const char* kDispatchInterfaceId = "{7AD6DF67-4994-49B4-A167-6A200B521DC2}";  // _DKVRUtil
inline constexpr const char* kEventInterfaceId = "{290BC9C7-77F5-4AF9-8737-4B80E905C15F}";     // _DKVRUtilEvents

inline constexpr const char* kControlClsid = "{D9F87018-909E-4D86-84EC-7AD0CFE66DCF}";
inline constexpr const char* kControlProgId = "KVRUTIL.KVRUtilCtrl.1";
// The name by which the page control creates the utility control.
inline constexpr const char* kControlClassName = "KVRUTILLib.KVRUtil";
inline constexpr const char* kControlTypeName = "KVRUtil Control";
inline constexpr const char* kControlVersion = "0.0";

inline constexpr const char* kPropPageClsid = "{AD80FA23-CB82-4B60-91D7-503E5FC443D4}";
inline constexpr const char* kPropPageProgId = "KVRUTIL.KVRUtilPropPage.1";
inline constexpr const char* kPropPageTypeName = "KVRUtil Property Page";
inline constexpr const char* kPropPageCaption = "General";

}  // namespace kvrutil
