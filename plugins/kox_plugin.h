/* kox plug-in libraries: the contract between the setup engine (koxstub)
 * and a library that carries out script commands of its own.
 *
 * A setup lists the names of its plug-in commands. When the engine meets one,
 * it loads the command's library by its full path, calls RunTimeExecute on a
 * worker thread of its own, and unloads the library again; no library stays
 * loaded between commands.
 *
 * Where the library is
 *   A command without a media folder: the engine's support folder (where the
 *   setup archive was unpacked) + the file name of the command's library
 *   parameter. A command with a media folder: the setup's media folder
 *   ("data\" beside the setup, or the web media folder of a web build) + the
 *   media folder + the library parameter as written.
 *
 * The entry point
 *   One export, named exactly "RunTimeExecute" (undecorated: link a 32-bit
 *   library with -Wl,--kill-at or list it in a .def file), standard Windows
 *   calling convention (__stdcall: arguments pushed right to left, the callee
 *   removes them), and a 32-bit signed result.
 *
 *   The engine calls it twice with the same arguments:
 *     1. buffer == NULL: return the length in bytes of the result text
 *        (without its terminating zero), or -1 for failure.
 *     2. Unless the first call gave -1 (the engine treats any negative value
 *        so): buffer points to length + 1 bytes. Write the result text and
 *        its terminating zero; the engine reads up to the first zero and
 *        never past the buffer. The return value is not read.
 *   Do the work in the first call and keep the result until the second (a
 *   static buffer is fine: the library is loaded for this one command only).
 *
 * The arguments
 *   parent     the wizard page on screen, or NULL; for owning your own windows.
 *              Do not touch the engine's windows otherwise.
 *   variables  every script variable of the engine, as variable list text
 *              (below), zero-terminated, 8-bit ANSI. Owned by the engine,
 *              valid during the call only.
 *   parameters the command's parameter text exactly as the author wrote it
 *              (variable references "$NAME$" are not expanded: resolve them
 *              from variables when you want them). Owned by the engine.
 *   progress   the progress callback (below).
 *   context    a 32-bit value kept by the engine for the whole run, 0 at
 *              start; what one library writes there the next one sees.
 *   buffer     NULL on the first call, the result buffer on the second.
 *
 * The result
 *   Variable list text again. It REPLACES THE WHOLE STORE: every variable you
 *   leave out no longer exists afterwards, the engine's own ones included.
 *   Return the snapshot you got, changed where you want changes. Returning -1
 *   (or an engine that cannot load the library or find the entry point)
 *   leaves every variable as it was. Returning an empty text (length 0) is a
 *   failure of the command: with ABORTONERROR "TRUE" the script ends with
 *   "General setup failure"; otherwise ABORTEDONERROR becomes "TRUE" and
 *   LASTERROR "General setup failure", and the script goes on.
 *
 * Variable list text
 *   Items separated by single commas, alternately a name and its value:
 *       NAME1,VALUE1,NAME2,VALUE2
 *   An item that holds a double quote, a comma or any byte 1..32 (blank, tab,
 *   CR, LF ...) is written between double quotes, with every inner double
 *   quote doubled:  GREETING,"say ""hi"", then go"
 *   An empty item is written as nothing (EMPTY,,NEXT,1). There is no comma
 *   after the last item; an empty store is the empty text.
 *   Reading: bytes 1..32 before and after an item are skipped; a quoted item
 *   runs to the next double quote that is not doubled; any other item runs to
 *   the next comma or byte 1..32. A comma as the very last byte adds one empty
 *   item; an odd last item (a name without value) is ignored.
 *   Line breaks inside values travel as CR LF inside quotes; scripts usually
 *   write them as the text "$NEWLINE$", which the variable NEWLINE expands.
 *   A value cannot hold a zero byte (the text is zero-terminated): the engine
 *   hands such a value over up to its zero byte.
 *
 * The progress callback
 *   Call it from the thread RunTimeExecute runs on, as often as you like:
 *       int32_t keep_going = progress(percent, "Copying files");
 *   percent (0..100) and the text are shown by the page on screen while the
 *   command runs. The result is 1 to go on, 0 once the user has cancelled:
 *   then return soon (with whatever result suits, the engine applies it).
 *   A library that neither reports nor returns for 5 seconds after a cancel
 *   is ended by the engine's watchdog, without any clean-up of yours.
 *
 * Exceptions
 *   Nothing may leave RunTimeExecute by an exception: catch everything in
 *   the library.
 */
#ifndef KOX_PLUGIN_H
#define KOX_PLUGIN_H

#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t(__stdcall* KoxProgressCallback)(int32_t percent, const char* text);

typedef int32_t(__stdcall* KoxRunTimeExecute)(HWND parent, const char* variables, const char* parameters,
                                              KoxProgressCallback progress, int32_t* context, char* buffer);

#ifdef __cplusplus
#define KOX_PLUGIN_EXTERN extern "C"
#else
#define KOX_PLUGIN_EXTERN
#endif

/* Begins the definition of your entry point:  KOX_PLUGIN_ENTRY { ... } */
#define KOX_PLUGIN_ENTRY                                                                                  \
  KOX_PLUGIN_EXTERN __declspec(dllexport) int32_t __stdcall RunTimeExecute(HWND parent, const char* variables,             \
                                                         const char* parameters,                          \
                                                         KoxProgressCallback progress, int32_t* context,  \
                                                         char* buffer)

#ifdef __cplusplus
}
#endif

#endif /* KOX_PLUGIN_H */
