// The operator's switches and values of the profile point filter chain, as the "Advanced Filter
// Settings" dialog edits them and the settings file's Filter Settings section stores them.
#pragma once

namespace orvolt {

struct ProfileFilterSettings {
  int g_ol_fil_val = 50;  // short-outlier limit, samples
  int g_max_pts = 5;      // runs per beam in Bottom Following
  int g_num_segments = 6;
  int g_num_depth_bins = 10;  // stored and shown only
  int g_pre_filter_sw = 0;
  int g_main_filter_sw = 1;
  int g_short_outliers_sw = 1;
  int g_deep_outliers_sw = 1;  // no dialog control and no key
  int g_show_outliers_sw = 0;
  int g_fill_beams_sw = 1;
  int g_along_track_avg_sw = 0;
  float g_bgd_lev = 0.1f;  // Artificial Bottom dimming
};

}  // namespace orvolt
