/*
 * Builds an Error that carries one token by passing code, message and site on to
 * MakeParameterError; the parameter table and the {token} list must stay in step.
 */
#include "core/common/token_error.h"

#include "core/common/error_parameters.h"

namespace Common {

namespace {

const ErrorParameter kTokenParameters[] = {{"token", false}};
const ErrorParameterKind kTokenKind = {kTokenParameters, 1, "token,$module"};

}  // namespace

Error ConstructErrorWithToken(uint32_t code, const char16_t* message, const char* token,
                              const ErrorSite& site) noexcept {
    return MakeParameterError<kTokenKind>(code, message, {token}, site);
}

}  // namespace Common
