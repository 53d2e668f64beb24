#include "enterprise/common/http/transport_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/http/curl_global_options.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/loopback_servers.h"

namespace {

using Http::Curl::GlobalOptions;
using Http::Curl::TransportComponent;
using test_support::LoopbackHttpServer;

constexpr char16_t kOptionsKey[] = u"SOFTWARE\\Veltran\\Keepwell\\Settings\\CurlOptions";

TEST(TransportComponent, OffersTheFactoryByItsTypeName) {
    TransportComponent component(std::make_shared<GlobalOptions>());
    Common::DynamicCaster& caster = component;
    EXPECT_EQ(caster.LookupComponentInterface("PN4Http16TransportFactoryE"),
              static_cast<Http::TransportFactory*>(&component));
    EXPECT_EQ(caster.LookupComponentInterface("PN19ComponentManagement9ComponentE"),
              static_cast<ComponentManagement::Component*>(&component));
    EXPECT_EQ(caster.LookupComponentInterface("PN4Http9TransportE"), nullptr);
    EXPECT_EQ(caster.LookupComponentInterface(nullptr), nullptr);
    const ComponentManagement::Component& identity = component;
    EXPECT_EQ(identity.GetId(), 583u);
    EXPECT_EQ(identity.GetName(), "Curl HTTP transport factory");
    EXPECT_EQ(identity.GetVersion(), 1u);
}

TEST(TransportComponent, ReloadReachesTransportsMadeEarlier) {
    test_support::NoProxyEnvironment no_proxy;
    registry_test::SystemDirectory registry;
    const test_support::TestCertificates& certificates = test_support::GetTestCertificates();
    LoopbackHttpServer other(LoopbackHttpServer::Tls::kOtherName);
    other.SetReplies(R"({"GET /r": [{"status": 200}]})");

    auto options = std::make_shared<GlobalOptions>();
    options->SetCACertificatesLocation(certificates.ca);
    TransportComponent component(options);
    Http::TransportFactory& factory = component;
    const RegistrationEndpoint endpoint{"https://localhost:" + std::to_string(other.port()), 0};
    const std::unique_ptr<Http::Transport> earlier =
        factory.CreateTransport(endpoint, std::string("token"), false);
    Http::Request request;
    request.path = "/r";
    EXPECT_THROW(earlier->Get(request), Common::Error);  // the certificate names another host

    // The operator switches the host check off in the registry.
    std::u16string ca(certificates.ca.begin(), certificates.ca.end());
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kOptionsKey,
                                          u"CACertificatesLocation", ca)
                     .Failed());
    ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE, kOptionsKey, u"VerifyHost",
                                          uint32_t{0})
                     .Failed());
    const std::unique_ptr<Http::Transport> unloaded =
        factory.CreateTransport(endpoint, Http::Credentials{}, false);
    EXPECT_EQ(options->GetVerifyHost(), 2);
    const std::unique_ptr<Http::Transport> reloaded =
        factory.CreateTransport(endpoint, Http::Credentials{}, true);
    EXPECT_EQ(options->GetVerifyHost(), 0);
    EXPECT_EQ(earlier->Get(request).status, 200);
    EXPECT_EQ(reloaded->Get(request).status, 200);
    const std::vector<test_support::RecordedRequest> requests = other.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Authorization"), "bearer token");
    EXPECT_FALSE(requests[1].HasHeader("Authorization"));
}

}  // namespace
