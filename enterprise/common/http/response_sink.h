// The libcurl callbacks that fill an Http::Response; both take every byte, so neither ever
// stops a transfer.
#pragma once

#include <cstddef>

namespace Http {
namespace Curl {

// CURLOPT_WRITEFUNCTION with an Http::Response as its data.
size_t AppendResponseBody(char* data, size_t size, size_t count, void* response);

// CURLOPT_HEADERFUNCTION with an Http::Response as its data: "name: value" lines are collected
// by name (the value keeps its leading blank and line end; a repeated name appends), a
// "Set-Cookie" value is cut after its first ";", lines without ":" are skipped.
size_t CollectResponseHeader(char* data, size_t size, size_t count, void* response);

}  // namespace Curl
}  // namespace Http
