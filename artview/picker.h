// The boxed scrolling file list.
#pragma once

#include <string>
#include <string_view>

namespace artview {

std::string pick_file(std::string_view mask, int left_column, int top_row, int lowest_row,
                      bool shadow);

}  // namespace artview
