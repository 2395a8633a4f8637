# The application shell. The program's entry, shell/main.cpp, is built into the
# Tovarine executable, not into the library.
