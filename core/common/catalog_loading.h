// Loading of language catalogs: the catalog of the user-interface language becomes the active
// image on the first lookup and after every language change. Accepted images stay in memory
// until the process ends, so every text pointer handed out stays valid.
#pragma once

namespace Common {

// The catalog file in each language directory of the resource archive.
inline constexpr char kCatalogFileName[] = "mvsetup_AgentZel.msg";

// Makes the catalog of the current language list the active image, or the built-in one when
// the archive offers none that passes the image test. Never fails.
void LoadMessageCatalog() noexcept;

// The catalog's language-change listener: LoadMessageCatalog, then marks the catalog loaded.
void ReloadMessageCatalog();

// Exit steps: the listener is removed, then the built-in image is made active again.
void MessageCatalogUnload();
void FreeMessageCatalogs();

// The first-lookup step of GetMessageText: while no load has completed, registers the listener
// (which loads the catalog at once). Keeps the caller's errno.
bool IsMessageCatalogLoaded() noexcept;
void LoadMessageCatalogOnFirstLookup() noexcept;

}  // namespace Common
