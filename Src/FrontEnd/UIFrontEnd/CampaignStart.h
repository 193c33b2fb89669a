#pragma once
// The road from a campaign mission to a running battle and the campaign
// choice the profile remembers live with the campaign menu; this header
// stays for the callers that name it.
#include "Src/FrontEnd/UIFrontEnd/Forms/CampaignMenuForm.h"
