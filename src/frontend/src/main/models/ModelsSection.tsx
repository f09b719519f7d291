export function ModelsSection() {
  return <div />;
}
