#include "request.h"

#include <algorithm>

#include "platform/text.h"

namespace zvmp::net_tuner {
namespace {

// The only schemes that are opened, each with what it is opened as.
constexpr struct {
  TunerStandard standard;
  std::string_view scheme, opened_as;
} kSchemes[] = {
    {TunerStandard::kHttp, "http://", "http://"}, {TunerStandard::kHttp, "https://", "https://"},
    {TunerStandard::kMms, "mmst://", "mmst://"},  {TunerStandard::kMms, "mmsh://", "mmsh://"},
    {TunerStandard::kMms, "mms://", "mmst://"},   {TunerStandard::kMms, "mms://", "mmsh://"},
};
constexpr char kHttpProtocols[] = "http,https,httpproxy,tls,tcp";
constexpr char kMmsProtocols[] = "mmsh,mmst,http,tcp";

}  // namespace

Transfer::Request RequestFor(TunerStandard standard, const std::string& url, uint64_t offset) {
  Transfer::Request request = {{}, standard == TunerStandard::kHttp ? kHttpProtocols : kMmsProtocols, offset};
  // A line break would end the request's line and begin a header of the URL's making.
  if (std::ranges::any_of(url, [](unsigned char c) { return c < ' '; })) return request;
  for (const auto& [served, scheme, opened_as] : kSchemes) {
    if (served == standard && StartsWithNoCase(url, scheme)) {
      request.urls.push_back(std::string(opened_as) + url.substr(scheme.size()));
    }
  }
  return request;
}

}  // namespace zvmp::net_tuner
