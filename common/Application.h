#pragma once

// The organisation and application names the settings are kept under.
void setApplicationIdentity();
