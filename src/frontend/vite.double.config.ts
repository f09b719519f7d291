import { resolve } from "node:path";
import { defineConfig } from "vite";

// The bridge double as one classic script, for browser tests to load before a page.
export default defineConfig({
  build: {
    outDir: process.env.MURMEL_FRONTEND_DOUBLE ?? "double",
    emptyOutDir: true,
    lib: {
      entry: resolve(import.meta.dirname, "src/bridge/double/install.ts"),
      formats: ["iife"],
      name: "MurmelBridgeDouble",
      fileName: () => "bridge-double.js",
    },
  },
});
