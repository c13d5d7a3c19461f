/*
 * Gives the announcement request slot an empty body, so nothing is sent.
 */
#include "ui/notices/CloudControlAnnouncementTask.h"

void CloudControlAnnouncementTask::MsgInitAnnouncementHandle() {}
