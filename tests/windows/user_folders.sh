# Sourced by what makes a Wine prefix for the tests. Wine links the user's folders (Downloads,
# Documents...) to this machine's home; own_user_folders PREFIX makes them folders of the prefix,
# so that a test's save folder and files stay inside it.
own_user_folders() {
  local link
  for link in "$1"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir "$link" || return 1; fi
  done
}
