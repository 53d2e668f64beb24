// The values of one HTTP exchange: the server's address, the caller's credentials, the request
// and the response.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The server of a transport. A non-zero port replaces the port of the URL.
struct RegistrationEndpoint {
    std::string url;  // scheme, host and any base path; request paths are appended as they are
    int32_t port = 0;
};

namespace Http {

// An empty user means no basic authentication.
struct Credentials {
    std::u16string user;
    std::u16string password;
};

struct Request {
    std::string path;  // appended to the endpoint URL
    std::map<std::string, std::string> headers;
    std::vector<uint8_t> body;  // sent as it is
    std::map<std::string, std::string> query;
};

struct Response {
    std::map<std::string, std::string> headers;
    std::vector<uint8_t> body;
    int64_t status = 0;
};

// The one part of a multipart POST.
struct FilePart {
    std::string name;  // empty: "filepart"
    std::string description;
    std::string fileName;
    std::string contentType;
    std::vector<uint8_t> data;
};

}  // namespace Http
