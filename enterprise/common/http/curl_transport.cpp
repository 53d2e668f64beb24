/*
 * Performs HTTP requests with libcurl, one fresh easy handle per request. The public verbs all
 * lead to ExecuteRequest, which sets up method, headers, authentication, body and shared options,
 * runs the transfer and collects the reply in a Response. Failed transfers are thrown as errors,
 * but an HTTP status such as 404 is a normal result that the caller must check. The constructor
 * used decides between bearer and basic authentication.
 */
#include "enterprise/common/http/curl_transport.h"

#include <curl/curl.h>

#include <utility>

#include "core/common/unix/scoped_lock.h"
#include "enterprise/common/http/http_request_mutex.h"
#include "enterprise/common/http/request_url.h"
#include "enterprise/common/http/response_sink.h"
#include "enterprise/common/http/transfer_error.h"
#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"
#include "logging/include/log.h"

namespace Http {
namespace Curl {
namespace {

// Indexed by the value of Method, so both orders must match. "POST" stands twice because plain and
// multipart posts are separate enumerators: kPut is 4 and gives "PUT".
const char* const kMethodTexts[] = {"HEAD", "GET", "POST", "POST", "PUT", "DELETE", "PATCH"};

// What a request allocates in libcurl, released in every outcome.
struct Handles {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_mime* form = nullptr;
    // All three libcurl calls accept null, so members that were never filled need no test.
    ~Handles() {
        curl_slist_free_all(headers);
        curl_mime_free(form);
        curl_easy_cleanup(easy);
    }
};

void AppendHeader(Handles& handles, const std::string& line) {
    // On failure curl_slist_append returns null and leaves the old list alone. Keeping the result
    // apart until it is checked lets the destructor still free that list.
    curl_slist* list = curl_slist_append(handles.headers, line.c_str());
    if (list == nullptr) throw std::bad_alloc();
    handles.headers = list;
}

int curlDebugCallback(CURL*, curl_infotype, char* data, size_t size, void*) {
    // libcurl passes data without a terminating null, so the string is built from the size.
    Logging::LogWriteText("curl", 1, std::string(data, size).c_str());
    return 0;
}

}  // namespace

Transport::Transport(const RegistrationEndpoint& endpoint, const Credentials& credentials,
                     std::shared_ptr<GlobalOptions> options)
    : url_(endpoint.url),
      port_(endpoint.port),
      user_(credentials.user),
      password_(credentials.password),
      options_(std::move(options)) {}

// user_ stays empty here, so basic authentication is not used even if the token is empty.
Transport::Transport(const RegistrationEndpoint& endpoint, const std::string& token,
                     std::shared_ptr<GlobalOptions> options)
    : url_(endpoint.url), port_(endpoint.port), token_(token), options_(std::move(options)) {}

Response Transport::Head(const Request& request) {
    return ExecuteRequest(Method::kHead, request, nullptr);
}
Response Transport::Get(const Request& request) {
    return ExecuteRequest(Method::kGet, request, nullptr);
}
Response Transport::Post(const Request& request) {
    return ExecuteRequest(Method::kPost, request, nullptr);
}
Response Transport::PostMultipart(const Request& request, const FilePart& part) {
    return ExecuteRequest(Method::kPostMultipart, request, &part);
}
Response Transport::Put(const Request& request) {
    return ExecuteRequest(Method::kPut, request, nullptr);
}
Response Transport::Delete(const Request& request) {
    return ExecuteRequest(Method::kDelete, request, nullptr);
}
Response Transport::Patch(const Request& request) {
    return ExecuteRequest(Method::kPatch, request, nullptr);
}

// `part` is non-null only for kPostMultipart, the one case that reads it.
Response Transport::ExecuteRequest(Method method, const Request& request, const FilePart* part) {
    // Taken before the handle is created and held until the function returns or throws, so a slow
    // transfer delays all other requests.
    Common::ScopedLock<Common::StaticMutex> lock(HttpRequestMutex);
    const char* method_text = kMethodTexts[static_cast<int>(method)];
    Handles handles;
    if (handles.easy == nullptr)
        throw MakeTransferError(method_text, url_ + request.path, port_, CURLE_FAILED_INIT, "");
    CURL* curl = handles.easy;
    if (Logging::IsLogEnabled("curl", 1)) {
        // libcurl calls the debug function only while verbose mode is on.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, curlDebugCallback);
    }

    // Tells whether request.body is given to libcurl below; a multipart form carries its own
    // content.
    bool sends_body = true;
    switch (method) {
        case Method::kHead:
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            sends_body = false;
            break;
        case Method::kGet:
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            sends_body = false;
            break;
        case Method::kPost:
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            break;
        case Method::kPostMultipart: {
            handles.form = curl_mime_init(curl);
            curl_mimepart* field = curl_mime_addpart(handles.form);
            // This also covers a failed curl_mime_init, since adding a part to a null form returns
            // null.
            if (field == nullptr) throw std::bad_alloc();
            curl_mime_name(field, part->name.empty() ? "filepart" : part->name.c_str());
            curl_mime_type(field, part->contentType.c_str());
            curl_mime_filename(field, part->fileName.c_str());
            curl_mime_data(field, reinterpret_cast<const char*>(part->data.data()),
                           part->data.size());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, handles.form);
            // Setting POSTFIELDS as well would replace the form as the source of the body.
            sends_body = false;
            break;
        }
        case Method::kPut:
        case Method::kDelete:
        case Method::kPatch:
            // Changes only the verb in the request line; whether a body is sent depends on
            // POSTFIELDS below.
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text);
            // An empty DELETE goes out without a body, whereas an empty PUT or PATCH still sends
            // one of length zero.
            sends_body = method != Method::kDelete || !request.body.empty();
            break;
    }

    if (!token_.empty())
        AppendHeader(handles,
                     "Authorization: " + Common::FormatPlaceholders("bearer {0}", {token_}));
    for (const auto& [name, value] : request.headers) AppendHeader(handles, name + ": " + value);
    // libcurl keeps the pointer and does not copy the list, so it must live until the transfer is
    // over; `handles` sees to that.
    if (handles.headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handles.headers);

    std::string user;
    std::string password;
    if (token_.empty() && !user_.empty()) {
        Common::Utf16ToUtf8(user, user_.c_str(), user_.size());
        Common::Utf16ToUtf8(password, password_.c_str(), password_.size());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }

    if (sends_body) {
        // Never a null body: with one, libcurl would read the content from standard input.
        static const char kNoBytes[] = "";
        const char* bytes =
            request.body.empty() ? kNoBytes : reinterpret_cast<const char*>(request.body.data());
        // POSTFIELDS is not copied either: request.body has to stay unchanged during the transfer.
        // The explicit size lets the body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }

    const std::string url = BuildRequestUrl(url_, request);
    if (options_) {
        // Applied before the transfer, so a refused https restriction throws with nothing sent.
        const int applied = options_->ApplyTo(curl);
        if (applied != CURLE_OK)
            throw MakeTransferError(method_text, url, port_, applied,
                                    curl_easy_strerror(static_cast<CURLcode>(applied)));
    }

    Response response;
    // Limits the connection phase to 20 seconds, apart from the record's time-out for the whole
    // transfer.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Port 0 leaves the choice to the URL.
    curl_easy_setopt(curl, CURLOPT_PORT, static_cast<long>(port_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendResponseBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectResponseHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);

    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode result = curl_easy_perform(curl);
    // error_text is destroyed before `handles`, so the pointer is withdrawn to keep the handle's
    // cleanup from writing to a dead buffer.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (result != CURLE_OK) throw MakeTransferError(method_text, url, port_, result, error_text);

    long status = 0;
    // After redirects this is the status of the last response.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    return response;
}

}  // namespace Curl
}  // namespace Http
