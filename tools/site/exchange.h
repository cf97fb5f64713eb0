// What the site's handlers see of a request and what they answer, free of the HTTP library, so
// that pages, gateway and routes stay plain functions of text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "site/site_data.h"

namespace marvis::site {

struct SiteRequest {
  std::string method;
  std::string target;  // as received, query included
  std::string path;    // NormalizePath(target)
  std::string query;   // RawQuery(target)
  std::string body;
  std::string cookie;  // the Cookie header, empty when absent
};

struct Reply {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Location, Set-Cookie
};

// The data and the address the site is reached at ("http://127.0.0.1:8080", no trailing "/"),
// which every absolute link of the pages and answers starts with.
struct SiteContext {
  const SiteData& data;
  std::string home;
};

inline Reply HtmlReply(std::string body, int status = 200) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

}  // namespace marvis::site
