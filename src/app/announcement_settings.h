#pragma once

#include "notices/announcement_request.h"

class ViewerConfig;

// The announcement service as the operator configured it in the settings file's group
// "announcement": "service_address" (https:// and the host), "app_name", "secret_id" and
// "signing_key". All are absent by default: the program ships no service and no key, and with
// no address no request is sent. The values are never logged.
AnnouncementServiceConfig ReadAnnouncementSettings(const ViewerConfig& config);
