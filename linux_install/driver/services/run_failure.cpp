/*
 * Sorts a stored exception by throwing it again, so that the catch clauses choose the message and
 * the exit status. ExitError returns its own status at once, while the clauses that show a box go
 * on to the shared status 1.
 */
#include "linux_install/driver/services/run_failure.h"

#include "core/common/error_text.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_errors.h"

namespace {

// An error may have no description, and a null pointer must not reach "%s".
const char* DescriptionOr(const Error& error, const char* fallback) {
    const char* description = error.GetDescription();
    return description != nullptr ? description : fallback;
}

}  // namespace

int ReportRunFailure(std::exception_ptr failure) {
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const FatalError& error) {
        ShowErrorBox("%s", DescriptionOr(error, "Fatal error"));
    } catch (const TransactionError& error) {
        ShowFileErrorBox(error.GetOutput());
    } catch (const ExitError& exit) {
        return exit.GetStatus();
    } catch (const Error& error) {
        ShowErrorBox("%s", DescriptionOr(error, "Unknown error"));
    } catch (const Common::Error& error) {
        // Not through the converted-message cache: that is keyed by address, and this text
        // lives only here.
        const std::unique_ptr<char[]> text =
            ConvertToConsole(Processor::String(Common::GetErrorText(error).c_str()));
        ShowErrorBox("%s", text.get());
    }
    return 1;
}
