// The call contract of "ahadmin_wrapper.dll", the engine's IIS 7 administration
// library: twelve __stdcall exports with undecorated names, 8-bit
// zero-terminated texts, results in caller buffers. The library defines the
// functions declared here and the engine calls them through these types, so
// both halves are checked against one declaration.
//
//   GetIISSiteList(buffer, size)                 site names, "$NEWLINE$"-separated
//   GetIISSiteIndex(description, out number)     0 when not found
//   GetIISProperty(site, folder, name, buffer, size)  success byte, the value
//   SetIISProperty(site, folder, name, value)
//   GetIISAnonUser(buffer, size)                 the anonymous account
//   GetIISUniqueAccountID(out number)            a free site number
//   GetIISSiteState(site, out state)             -1 when missing
//   CreateIISSite(the 15 parameters of "Create IIS Site")
//   CreateIISSiteFolder(the 18 parameters of "Create Virtual Folder")
//   DeleteIISSite(site), DeleteIISSiteFolder(site, folder)
//   ControlIISSite(site, action)                 0 start, 1 stop, 2 pause, 3 continue
//
// Every function returns nonzero on success. A buffer is always
// zero-terminated when size > 0; a text longer than the buffer is cut.
#pragma once

#include <windows.h>

#define KOX_IIS7_API extern "C" __declspec(dllexport)

// The size of the buffers the engine passes.
inline constexpr int kIis7BufferSize = 102400;
inline constexpr const char* kIis7LibraryName = "ahadmin_wrapper.dll";

#ifndef KOX_IIS7_DEFINE
#undef KOX_IIS7_API
#define KOX_IIS7_API extern "C"
#endif

KOX_IIS7_API BOOL WINAPI GetIISSiteList(char* buffer, int size);
KOX_IIS7_API BOOL WINAPI GetIISSiteIndex(const char* description, int* number);
KOX_IIS7_API BYTE WINAPI GetIISProperty(int site, const char* folder, const char* name, char* buffer, int size);
KOX_IIS7_API BOOL WINAPI SetIISProperty(int site, const char* folder, const char* name, const char* value);
KOX_IIS7_API BOOL WINAPI GetIISAnonUser(char* buffer, int size);
KOX_IIS7_API BOOL WINAPI GetIISUniqueAccountID(int* number);
KOX_IIS7_API BOOL WINAPI GetIISSiteState(int site, int* state);
KOX_IIS7_API BOOL WINAPI CreateIISSite(const char* description, const char* siteNumber, const char* ipAddress,
                                       const char* hostHeader, const char* port, const char* securePort,
                                       int connectionTimeout, BOOL keepAlive, BOOL logVisits, BOOL enableAsp,
                                       BOOL enableExeFiles, BOOL unlimitedConnections, BOOL passedFlag,
                                       int maxConnections, int serverSize);
KOX_IIS7_API BOOL WINAPI CreateIISSiteFolder(const char* alias, const char* physicalPath, BOOL accessSource,
                                             BOOL accessRead, BOOL accessWrite, BOOL directoryBrowsing, BOOL logVisits,
                                             BOOL indexContent, const char* protectionAndPool,
                                             const char* scriptLevelAndVersion, BOOL enableDefaultDocument,
                                             const char* defaultDocuments, const char* documentFooter, BOOL anonymous,
                                             BOOL integrated, BOOL basic, const char* mimeTypes, int site);
KOX_IIS7_API BOOL WINAPI DeleteIISSite(int site);
KOX_IIS7_API BOOL WINAPI DeleteIISSiteFolder(int site, const char* folder);
KOX_IIS7_API BOOL WINAPI ControlIISSite(int site, int action);
