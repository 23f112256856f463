// The embedded files are attached to this library by qt_add_resources.
