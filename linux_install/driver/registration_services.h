// Services of the installer driver that the agent registration and its HTTP client call back
// into, besides those of the engine: their option values, the dialogs and progress windows of
// the registration screens, the product directories and the certificate files. As with the
// engine's, the driver defines them and the tests supply those it has not built yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "linux_install/driver/engine_services.h"

struct HttpProxySettings;
namespace EnterpriseInstaller {
class TempResources;
}

// --- Option values --------------------------------------------------------------------------

namespace Options {
// --nimbrel: the registration address; main also fills it from field 0 of the injected data
// when OAuth2 is allowed or a token is given and no address was given.
extern const char* nimbrel;
extern const char* login;     // --login
extern const char* password;  // --password
extern const char* token;     // --token
extern const char* qmsAddress;
extern const char* qmsLogin;
extern const char* qmsPassword;
extern int qdm;  // --qdm
extern const char* httpProxyHost;
extern int httpProxyPort;  // 0 when absent
extern const char* httpProxyLogin;
extern const char* httpProxyPassword;
}  // namespace Options

// 1 at start; the option rules clear it for unattended runs without a token and whenever
// credentials are given.
extern int OAuth2Allowed;

// The proxy of the command line, built once from the four proxy options (port 80 when absent,
// kept as its low 16 bits), or null when --http-proxy-host is absent.
const HttpProxySettings* GetProxyOptions();

// "/usr/lib/" and the named resource "brand_name" ("Veltran" when it is missing).
std::string GetBaseDirectory();
// The base directory, "/" and the named resource "product_family_short_name" ("Keepwell").
std::string GetProductFamilyDirectory();

// --- Dialogs, progress and screen -----------------------------------------------------------
// Texts are in the console charset. In unattended runs the dialogs print to the console or
// return their default answer.

// The text is cut to 4095 bytes, never inside a UTF-8 sequence; text UI: a box titled "Error"
// with the one button "Exit"; unattended: the text and a line feed on standard error.
void ShowErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text UI: a box titled "Error" with the details below the text and one button ("Close" when
// `button` is null); unattended: the text and the details on two lines.
void ShowErrorWithDetails(const char* text, const char* details, const char* button);
// Text UI: a box titled "Message" with the text and one button; unattended: prints the text.
void ShowMessageBox(const char* text, const char* button);

// A dialog with a subgrid below the text: true when the second button was chosen. Unattended
// it returns `default_second`. `focus` and `form` may be null; a form given is run and left to
// the caller, who reads its entries afterwards and destroys it.
bool RunDialogWithSubgrid(const char* title, const char* text, const char* text2, newtGrid subgrid,
                          const char* button1, const char* button2, bool default_second,
                          newtComponent focus, newtComponent form);
// A grid holding the buttons ("Next >" and "Cancel" for null labels); `cancel` may be null
// for a single button.
newtGrid CreateNextCancelButtons(newtComponent* next, newtComponent* cancel, const char* next_label,
                                 const char* cancel_label);
// A text box showing the text reflowed, scrolling when it does not fit.
newtComponent CreateScrollableTextbox(const char* text, int width, int max_height, int wrap_width,
                                      int scroll_height);

// A window with a text and a percentage scale; null in unattended runs, which print the title.
struct ProgressWindow;
ProgressWindow* CreateProgressWindow(const char* title, const char* text);
// Caps at 100 and shows the value only when it is above the last one shown.
void SetProgressWindowPercent(ProgressWindow* window, unsigned percent);
void DestroyProgressWindow(ProgressWindow* window);

int GetScreenColumns();
int GetScreenRows();

// The newt functions that the registration's screens call are declared in newt_functions.h.

// --- Errors and certificates ----------------------------------------------------------------

// The whole text of the error chain in UTF-8.
std::string ErrorToString(const Common::Error& error);

// The CA certificates of the HTTPS clients as files: extracted from the resource archive into
// a new private temporary directory, which is removed with the object.
class CertificateFiles {
public:
    // `listed`: the certificates that "resource.xml" lists; otherwise the bundle
    // "cert_bundle.pem". Throws Common::Error.
    explicit CertificateFiles(bool listed);
    ~CertificateFiles();
    CertificateFiles(const CertificateFiles&) = delete;
    CertificateFiles& operator=(const CertificateFiles&) = delete;

    // UTF-8: the bundle's path, or for the listed form the directory (a CA directory).
    std::string GetPath() const;

private:
    bool listed_;
    std::unique_ptr<EnterpriseInstaller::TempResources> resources_;
};
