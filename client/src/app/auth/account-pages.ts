// The account pages besides sign-in, loaded together on the first of them: each is a step of a
// flow that leads to another (create account, then confirm the email; forgot password, then set it).
export { RegisterComponent } from './register/register';
export { VerifyEmailComponent } from './verify-email/verify-email';
export { ForgotPasswordComponent } from './forgot-password/forgot-password';
export { ResetPasswordComponent } from './reset-password/reset-password';
