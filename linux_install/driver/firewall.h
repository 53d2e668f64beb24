// Whether a packet filter is active on this machine, for the final summary's warning.
#pragma once

// True when the first line of "/proc/net/ip_tables_names" names a table, or, when that file is
// missing or its first line is empty, the first line of "/proc/net/ip6_tables_names" does.
bool DetectFirewall();
