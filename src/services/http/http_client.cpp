/*
 * Maps statuses to outcomes (204 gives "done", 301 gives "301") and builds network errors, whose
 * status stays 0.
 */
#include "services/http/http_client.h"

namespace tb {

std::string OutcomeForStatus(long status) {
  if (status >= 200 && status < 300) return std::string(kHttpDone);
  return std::to_string(status);
}

HttpResult NetworkErrorResult(std::string error) {
  HttpResult result;
  result.outcome = std::string(kHttpNetworkError);
  result.error = std::move(error);
  return result;
}

}  // namespace tb
