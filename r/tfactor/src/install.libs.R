# Installs the shared library as R does when there is no install.libs.R, with its debug
# information stripped (the symbols stay), then removes the build products, so that an
# install from the package's folder leaves the folder as it was.
files <- Sys.glob(paste0("*", SHLIB_EXT))
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
file.copy(files, dest, overwrite = TRUE)
if (file.exists("symbols.rds")) file.copy("symbols.rds", dest, overwrite = TRUE)
strip <- Sys.which("strip")
if (nzchar(strip) && !WINDOWS)
  for (f in file.path(dest, files)) system2(strip, c("-S", shQuote(f)))
unlink(c(files, Sys.glob("*.o"), "symbols.rds", "Makevars", "obj"), recursive = TRUE)
