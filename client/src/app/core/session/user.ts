/** The signed-in user as the backend describes it; other fields are kept as they came. */
export interface User {
  id: number;
  name: string;
  email: string;
  is_super_admin: boolean;
  [field: string]: unknown;
}
