// The registration tool's error output ("code;json" with --raw) and the error box built from it.
#pragma once

#include <json/value.h>

#include <string>

// The error of the chain below `error` ("suberror" members) whose "text" is shown: the deepest
// one with a text; an error without text gives way to the nearest enclosing one.
const Json::Value& ReadErrorJsonChain(const Json::Value& error);

// The details for the tool's output of the statuses 3 and 5: "error_description", else the text
// of the error chain of "origin"; the output's text itself when it is JSON but no object; empty
// for the code 500 and for anything unreadable.
std::string ExtractRegistrationErrorDetails(const std::string& output);
