/*
 * Turns a reply into the text sent ahead of its body, and builds the small JSON body of a refusal.
 */
#include "HttpReply.h"

namespace httpconn {

void Reply::refuse(int code, const std::string &message)
{
    *this = Reply();
    // The reset above has dropped fields, bulk, tail and allowance, so nothing half-built goes out
    // with the error; message must therefore not refer to this reply's own strings.
    status = code;
    std::string text;
    for (const char c : message) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    body = "{\"error\":\"" + text + "\"}";
}

std::string Reply::head(bool keep, int version) const
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const Field &f : fields)
        out += f.name + ": " + f.value + "\r\n";
    if (!contentType.empty())
        out += "Content-Type: " + contentType + "\r\n";
    // Counts body, bulk and tail together, 10, 200 and 2 bytes giving 212, so all three must be
    // final before this runs.
    out += "Content-Length: " + std::to_string(size()) + "\r\n";
    // HTTP/1.1 connections persist unless told otherwise, so only a 1.0 client needs the explicit
    // keep-alive.
    if (!keep)
        out += "Connection: close\r\n";
    else if (version == 10)
        out += "Connection: keep-alive\r\n";
    return out + "\r\n";
}

const char *Reply::reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

}   // namespace httpconn
