// Where the program runs from and where its data lives, as the host's paths_status answers it. A
// place that was not found is the empty text.
export type Paths = {
  mode: "portable" | "installed" | "";
  location: string;
  executable: string;
  installer: string;
  home: string;
  data: string;
  settings: string;
  state: string;
};
