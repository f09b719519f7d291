import { commands } from "../bindings";
import { osLocale } from "../bridge/framework";
import type { LanguageSources } from "./sync";

export const pageLanguageSources: LanguageSources = {
  getAppSettings: () => commands.getAppSettings(),
  osLocale,
};
