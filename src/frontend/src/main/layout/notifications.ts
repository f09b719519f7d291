import { toast } from "sonner";
import type { i18n as I18n } from "i18next";
import { listen, type UnlistenFn } from "../../bridge/page-api";

interface RecordingError {
  error_type?: string;
  detail?: string | null;
}

interface ModelStateEvent {
  event_type?: string;
  model_id?: string | null;
  model_name?: string | null;
  error?: string | null;
}

/** The text of a failed recording, by its error type. */
export function recordingErrorText(i18n: I18n, payload: RecordingError, platform: string | null) {
  if (payload.error_type === "microphone_permission_denied") {
    const key = `errors.micPermissionDenied.${platform ?? ""}`;
    const description = platform && i18n.exists(key) ? i18n.t(key) : i18n.t("errors.micPermissionDenied.generic");
    return { title: i18n.t("errors.micPermissionDeniedTitle"), description };
  }
  return { title: i18n.t("errors.recordingFailed", { error: payload.detail || "Unknown error" }), description: undefined };
}

/** Error notifications for failed recordings and failed model loads; answers the function that ends them. */
export async function listenForNotifications(i18n: I18n, platform: () => string | null): Promise<UnlistenFn> {
  const ends = await Promise.all([
    listen<RecordingError>("recording-error", ({ payload }) => {
      const { title, description } = recordingErrorText(i18n, payload ?? {}, platform());
      toast.error(title, { description });
    }),
    listen<ModelStateEvent>("model-state-changed", ({ payload }) => {
      if (payload?.event_type !== "loading_failed") return;
      const model = payload.model_name || i18n.t("errors.modelLoadFailedUnknown");
      toast.error(i18n.t("errors.modelLoadFailed", { model }), { description: payload.error ?? undefined });
    }),
  ]);
  return () => ends.forEach((end) => end());
}
