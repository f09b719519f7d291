import { useEffect } from "react";
import { Toaster } from "sonner";
import { Logo } from "./Logo";
import { settingsStore } from "../stores/settingsStore";

/**
 * The main window's root. The screens (onboarding, settings sections,
 * models, history) draw inside it from the two stores.
 */
export function App() {
  useEffect(() => {
    if (settingsStore.getState().isLoading) void settingsStore.getState().initialize();
  }, []);
  return (
    <div className="flex h-screen w-screen flex-col items-center justify-center">
      <Logo width={200} />
      <Toaster position="bottom-right" />
    </div>
  );
}
