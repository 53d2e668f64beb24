// The registration helpers: how the driver registers the agent with the cloud backup service,
// with account credentials, with a token given on the command line or with a token obtained
// through an OAuth2 device authorization. The driver makes one helper (ChooseRegisterHelper),
// lets it prepare before the install transaction and asks it to register once the agent's
// services run; the registration itself is always done by the agent's registration tool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "linux_install/driver/registration_services.h"

class RegisterHelper {
public:
    virtual ~RegisterHelper() = default;
    // Collects and checks what the registration needs; called before the install transaction.
    virtual void PrepareRegistration() = 0;
    // Registration with a local management server is not supported: throws InternalError.
    virtual void RegisterLocally() = 0;
    virtual void SetNeedsReregistration(bool needs) = 0;
    // True when the agent was registered.
    virtual bool Register() = 0;
    // True when the qdm server role was initialised.
    virtual bool InitQdmRole() = 0;
    // Shows why the registration tool failed with `status` and `output` (nothing for 0).
    virtual void ShowRegistrationError(const std::string& address, int32_t status,
                                       const std::string& output);
};

// Registration with an account's login and password.
class RegisterWithCredentialsHelper : public RegisterHelper {
public:
    bool Register() override;

protected:
    std::string address_;
    std::string login_;
    std::string password_;
};

// Credentials asked for in the wizard and checked against the account API, or taken from the
// command line in unattended runs.
class RegisterOnNimbrelHelper : public RegisterWithCredentialsHelper {
public:
    // Extracts the CA bundle of the account check; throws Common::Error when it cannot.
    RegisterOnNimbrelHelper();
    ~RegisterOnNimbrelHelper() override;

    void PrepareRegistration() override;
    void RegisterLocally() override;
    void SetNeedsReregistration(bool) override {}
    bool InitQdmRole() override;

private:
    // True when the service accepts the credentials; shows why not otherwise.
    bool CheckCredentials();

    CertificateFiles certificates_;
};

// Registration with a token given on the command line.
class RegisterMspWithTokenHelper : public RegisterHelper {
public:
    void PrepareRegistration() override;
    void RegisterLocally() override;
    void SetNeedsReregistration(bool) override {}
    bool Register() override;
    bool InitQdmRole() override { return false; }

protected:
    std::string address_;
    int32_t port_ = 80;
    std::string token_;
};

// Registration with a token that an OAuth2 device authorization in the wizard obtains.
class RegisterMspOauth2Helper : public RegisterMspWithTokenHelper {
public:
    bool Register() override;
};

// The helper for the options: a token, else OAuth2 when it is allowed and a registration address
// is known, else credentials.
std::unique_ptr<RegisterHelper> ChooseRegisterHelper();
