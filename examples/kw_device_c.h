/* C-callable forms of the device plug-in's throwing entry points.  DEV_Open,
 * DEV_GrabShadingCorrection, DEV_ControlCaps, DEV_InquireCaps, DEV_Control and DEV_Inquire
 * throw their error code as a C++ int; C code cannot catch it, and a throw that reaches C
 * frames ends the process (std::terminate).  Each function here calls its entry point inside
 * a C++ try block: it returns the entry point's result (1 success, 0 failure with the code
 * recorded in the imaging library), or 0 when the entry point threw, and stores the thrown
 * code in *thrown (0 when nothing was thrown).  kw_device_c.cpp is compiled with the host by
 * the same C++ compiler as the plug-in. */
#ifndef KW_DEVICE_C_H
#define KW_DEVICE_C_H

#ifdef __cplusplus
extern "C" {
#endif

int DEVC_Open(int* thrown, long* handle, const char* settings_file);
int DEVC_GrabShadingCorrection(int* thrown, long handle, long white_buf, long black_buf, long* buf,
                               int mode);
int DEVC_ControlCaps(int* thrown, int handle, int id, const void* value);
int DEVC_InquireCaps(int* thrown, int handle, int id, void* value);
int DEVC_Control(int* thrown, int handle, int id, const void* value);
int DEVC_Inquire(int* thrown, int handle, int id, void* value);

#ifdef __cplusplus
}
#endif

#endif
