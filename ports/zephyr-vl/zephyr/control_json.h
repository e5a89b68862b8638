// A small reader for the control channel's requests: one flat JSON object
// whose values are numbers, strings, booleans, null or arrays of numbers.
#pragma once

#include <map>
#include <string>
#include <vector>

struct control_value_t {
    enum kind_t { NUMBER, STRING, BOOL, NUL, ARRAY } kind = NUL;
    double number = 0;
    std::string text;
    bool flag = false;
    std::vector<double> items;
};

using control_request_t = std::map<std::string, control_value_t>;

// False with a reason for anything else.
bool control_parse(const std::string &line, control_request_t *out, std::string *error);
// A JSON string literal of text.
std::string control_quote(const std::string &text);
