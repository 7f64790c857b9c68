// The subcommands of kwhost.  Each takes the arguments after its name, returns the exit code,
// and reports bad arguments as usage_error and failed work as failure (cli.h).
#ifndef KWHOST_COMMANDS_H
#define KWHOST_COMMANDS_H

#include <string>
#include <vector>

#include "kw_reader.h"

namespace kwhost {

struct context {
    std::string plugin_dir; // --plugin-dir, empty for the default
    bool quiet = false;     // -q: no message when nothing is read
};

using args_t = std::vector<std::string>;

int cmd_demo(const args_t& args, const context& ctx);
int cmd_encode(const args_t& args, const context& ctx);
int cmd_decode(const args_t& args, const context& ctx);
int cmd_decode_edges(const args_t& args, const context& ctx);
int cmd_grab(const args_t& args, const context& ctx);
int cmd_caps(const args_t& args, const context& ctx);
int cmd_settings(const args_t& args, const context& ctx);
int cmd_version(const args_t& args, const context& ctx);

// --check ignore|verify|strip.
BK1D_CHECKSUMFLAGS parse_check(const std::string& text);

// The lines that describe one read, for the text output of decode and demo.
void print_read(const kw_reader::symbol_read& symbol, int lines_scanned, const std::string& indent);

// --annotate: the picture of the reading (annotate.h) written to `path`; throws `failure`.
void write_annotated(const std::string& path, const grey_image& image,
                     const kw_reader::image_reading& reading);

// DEV_Grab into `buffer`, and the pixels of the buffer (`samples` bytes per pixel).
class device_session;
grey_image grab_image(device_session& session, long& buffer, int& samples);

// The capability table with the values the device holds now.
class device_session;
void print_capabilities(device_session& session);

} // namespace kwhost

#endif
