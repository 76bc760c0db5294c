# Writes the resource list for glib-compile-resources: every file of the built page under /page, and
# the bridge script under /shell, all compressed.
file(GLOB_RECURSE page_files RELATIVE "${dist}" "${dist}/*")
list(SORT page_files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/page\">\n")
foreach(file IN LISTS page_files)
  string(APPEND xml "    <file compressed=\"true\">${file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n  <gresource prefix=\"/shell\">\n    <file compressed=\"true\">bridge.js</file>\n  </gresource>\n</gresources>\n")
file(WRITE "${out}" "${xml}")
