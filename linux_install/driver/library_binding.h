// Run-time binding of popt, newt and slang: the program is not linked against them, so that it
// starts where they are missing or of another build. The system's libraries are preferred; the
// copies that the resource archive carries stand in for them.
//
// The copies' paths are those GetInstallSO gives: a copy extracted for this run is opened
// through its descriptor and deleted with RemoveResourceCopy (resource_copies.h); an empty path
// stands for a copy that could not be written.
//
// Loaded libraries stay loaded until the process ends. The bound functions (popt_functions.h,
// newt_functions.h, newt_variadic.h) look their symbols up in the loaded libraries, in load order,
// on their first call.
#pragma once

namespace Binding {

// The names tried with the system's library search, each list ended by null.
extern const char* const kPoptSystemNames[];
extern const char* const kNewtSystemNames[];

// Opens the library with immediate binding; false, without a message, when it cannot.
bool TryLoadLibrary(const char* path);
// TryLoadLibrary on each name in order, up to the first that loads.
bool TryLoadAnyLibrary(const char* const* names);
// Opens the library with lazy binding; when it cannot, writes the loader's error text and a line
// feed to standard error and ends the process with exit status 255.
void LoadLibraryOrExit(const char* path);

// Binds popt: the system's (unless --disable-native-shared was given), else the copy at
// `copy_path`. The copy's file is deleted afterwards unless `keep`.
void LoadPoptLibrary(const char* const* names, const char* copy_path, bool keep);
// Binds newt and slang: the system's newt (unless --disable-native-shared was given), else the
// newt copy alone over the system's slang, else the slang copy and then the newt copy. Both copies
// are deleted afterwards unless `keep`.
void LoadNewtLibraries(const char* const* names, const char* newt_copy_path,
                       const char* slang_copy_path, bool keep);

// The address of `name` in the first loaded library that has it. When none has it, writes
// "Symbol not found: <name>" to standard error and ends the process with exit status 1.
void* ResolveSymbol(const char* name);

}  // namespace Binding
